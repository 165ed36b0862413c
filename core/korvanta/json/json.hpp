#pragma once

#include "korvanta/json/reader.hpp"
#include "korvanta/json/record.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/json/writer.hpp"

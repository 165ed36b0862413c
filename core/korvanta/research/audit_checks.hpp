#pragma once

// The audit checklist: 16 checks in five groups (Title, Description, Tags, Captions,
// Engagement) built from a video's details, the normalised target keyword and the
// transcript summary, and the score that weighs them. Pure functions.

#include <cstdint>
#include <string_view>
#include <vector>

#include "korvanta/records/audit.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::research {

// The checks in list order; a check whose condition does not hold is left out.
std::vector<records::Check> build_audit_checks(const records::VideoInfo& video,
                                               std::string_view keyword,
                                               const records::Transcript& transcript);

// Earned over total weight, times 100, rounded half away from zero; 0 when no check
// carries weight. Pass earns its weight, warn half of it, fail nothing; info is left out.
std::int64_t compute_audit_score(const std::vector<records::Check>& checks);

}  // namespace korvanta::research

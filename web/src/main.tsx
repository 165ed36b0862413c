import "./lib/global";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/app";
import { installLinkHandler } from "./app/links";
import "./app/app.css";

installLinkHandler(document);

const container = document.getElementById("root");
if (!container) {
  throw new Error("Korvanta: #root element is missing from index.html");
}

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

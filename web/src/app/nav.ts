// The pages of the sidebar, in order.

export const navItems = [
  { id: "ranks", label: "Rank tracker" },
  { id: "ideas", label: "Keyword ideas" },
  { id: "explorer", label: "Keyword explorer" },
  { id: "audit", label: "Video audit" },
  { id: "search", label: "YouTube search" },
  { id: "workspaces", label: "Workspaces" },
  { id: "costs", label: "API costs" },
  { id: "setup", label: "Setup" },
  { id: "help", label: "Help" },
] as const;

export type PageId = (typeof navItems)[number]["id"];

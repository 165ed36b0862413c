// Shows nothing until the last-seen version check is built.
export function WhatsNewCard() {
  return null;
}

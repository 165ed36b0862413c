// Shows nothing until the update check is built.
export function UpdateBanner() {
  return null;
}

/** Reloads the whole front end, which then starts again from "Loading…". */
export function reloadPage(): void {
  window.location.reload();
}

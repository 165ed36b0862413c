// The display formats shared by every page: money, relative times, counts,
// ages, durations, colour classes, file names, plurals, ranks and dates.
// Functions that depend on the user's locale take an optional locale, which
// only tests give.

export const ABSENT = "—";

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

/** "$0" for zero, four decimals below one cent, two otherwise. */
export function formatMoney(usd: number): string {
  if (usd === 0) return "$0";
  if (usd < 0.01) return `$${usd.toFixed(4)}`;
  return `$${usd.toFixed(2)}`;
}

/** How long ago a stored time (RFC 3339) was: "just now", "5 min ago", "3 h ago", "2 d ago". */
export function formatAgo(time: string | null | undefined, now: number = Date.now()): string {
  if (!time) return "never";
  const then = Date.parse(time);
  // A time that does not read as one is shown like a missing time.
  if (Number.isNaN(then)) return "never";
  const minutes = Math.round((now - then) / MINUTE_MS);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(hours / 24)} d ago`;
}

/** A count in the locale's compact notation ("1.2K"), "—" when absent. */
export function formatCompact(count: number | null | undefined, locale?: string): string {
  if (count === null || count === undefined) return ABSENT;
  return new Intl.NumberFormat(locale, {
    notation: "compact",
    maximumFractionDigits: 1,
  }).format(count);
}

/** A count in full with the locale's digit grouping ("1,234,567"). */
export function formatFull(count: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(count);
}

/** The age of a published result: "today", "12 d", "4 mo", "2.2 y", "—" when unknown. */
export function formatAge(timestamp: string | null | undefined, now: number = Date.now()): string {
  if (!timestamp) return ABSENT;
  const text = timestamp.replace(" +00:00", "Z").replace(" ", "T");
  const then = new Date(text).getTime();
  if (Number.isNaN(then)) return ABSENT;
  const days = (now - then) / DAY_MS;
  if (days < 1) return "today";
  if (days < 31) return `${Math.round(days)} d`;
  if (days < 365) return `${Math.round(days / 30)} mo`;
  return `${(days / 365).toFixed(1)} y`;
}

const twoDigits = (n: number): string => String(n).padStart(2, "0");

/** A clock text: "m:ss", or "h:mm:ss" from one hour; "—" when absent, negative or not finite. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds < 0) {
    return ABSENT;
  }
  const whole = Math.trunc(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  if (hours >= 1) return `${hours}:${twoDigits(minutes)}:${twoDigits(rest)}`;
  return `${minutes}:${twoDigits(rest)}`;
}

export type LevelClass = "easy" | "medium" | "hard";

/** A difficulty score (higher is harder) as a colour class. */
export function difficultyClass(score: number): LevelClass {
  if (score < 30) return "easy";
  if (score < 60) return "medium";
  return "hard";
}

/** An audit score (higher is better) as a colour class. */
export function scoreClass(score: number): LevelClass {
  if (score >= 75) return "easy";
  if (score >= 50) return "medium";
  return "hard";
}

/** The part of a path after its last slash or backslash. */
export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}

/** The noun with its plural ending unless the count is exactly 1 ("es" for "search"). */
export function plural(
  count: number,
  noun: string,
  ending = noun === "search" ? "es" : "s",
): string {
  return count === 1 ? noun : noun + ending;
}

/** A position in the YouTube results: "#3". */
export function formatRank(rank: number): string {
  return `#${rank}`;
}

// Calendar dates sent as "%Y-%m-%d" are UTC days: read at UTC midnight and
// written in UTC, so a zone west of UTC never shows the day before.
function formatUtcDay(date: string, options: Intl.DateTimeFormatOptions, locale?: string): string {
  const day = new Date(`${date}T00:00:00Z`);
  if (Number.isNaN(day.getTime())) return ABSENT;
  return day.toLocaleDateString(locale, { ...options, timeZone: "UTC" });
}

/** A calendar date sent as "%Y-%m-%d": a UTC day, shown as "Mar 1" wherever the user is. */
export function formatDay(date: string, locale?: string): string {
  return formatUtcDay(date, { month: "short", day: "numeric" }, locale);
}

/** A calendar date's month and two-digit year: "Feb 25". */
export function formatMonthYear(date: string, locale?: string): string {
  return formatUtcDay(date, { month: "short", year: "2-digit" }, locale);
}

/** A calendar date in the locale's default date form: "2/1/2025". */
export function formatDate(date: string, locale?: string): string {
  return formatUtcDay(date, {}, locale);
}

/** A point in time (RFC 3339) shown as its day in the local time zone: "Feb 28". */
export function formatShortDate(time: string, locale?: string): string {
  const when = new Date(time);
  if (Number.isNaN(when.getTime())) return ABSENT;
  return when.toLocaleDateString(locale, { month: "short", day: "numeric" });
}

/** The cost suffix of a button that starts a paid run: " (≈ $0.0060)", empty while unknown. */
export function costSuffix(usd: number | null | undefined): string {
  return usd === null || usd === undefined ? "" : ` (≈ ${formatMoney(usd)})`;
}

// Making a formatter costs far more than using one, and the first draw needs neither.
let dateTimes: Intl.DateTimeFormat | undefined;
let numbers: Intl.NumberFormat | undefined;

/** The local date and time of Unix seconds. */
export function formatTime(seconds: number): string {
  const date = new Date(seconds * 1000);
  if (seconds <= 0 || Number.isNaN(date.getTime())) return "记录未提供";
  const digits = "numeric";
  dateTimes ??= new Intl.DateTimeFormat("zh-CN", {
    year: digits,
    month: digits,
    day: digits,
    hour: digits,
    minute: digits,
    second: digits,
  });
  return dateTimes.format(date);
}

/** The local hours and minutes of Unix seconds. */
export function formatClock(seconds: number): string {
  const date = new Date(seconds * 1000);
  return [date.getHours(), date.getMinutes()].map((n) => String(n).padStart(2, "0")).join(":");
}

export function formatNumber(value: number): string {
  numbers ??= new Intl.NumberFormat();
  return numbers.format(value);
}

export function formatBytes(bytes: number | null): string {
  if (bytes === null || bytes <= 0) return "--";
  const kilobytes = bytes / 1024;
  return kilobytes < 1024 ? `${kilobytes.toFixed(1)} KB` : `${(kilobytes / 1024).toFixed(1)} MB`;
}

/** Those of the parts that are there, on one line. */
export function dotted(...parts: (string | null | false)[]): string {
  return parts.filter(Boolean).join(" · ");
}

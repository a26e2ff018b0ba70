// Hub times in milliseconds. Engines differ in what Date.parse accepts
// beyond strict ISO (the page runs a different engine than the tests), and
// even there they differ outside the calendar: one rolls 30 February into
// March, the other refuses it, and the other way round for a 60th second.
// So every Hub form is checked and rewritten to strict ISO first: "T"
// between date and time, "±hh:mm" zones, exactly three fraction digits, "Z"
// without a zone. A date alone is already strict (and UTC); a zone after it
// is not.
const HUB_TIME =
  /^(\d{4})-(\d{2})-(\d{2})(?:[Tt\s](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?([Zz]|[+-]\d{2}:?\d{2})?)?$/;

const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function inCalendar(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return day <= (month === 2 && leap ? 29 : DAYS_IN_MONTH[month - 1]);
}

const inClock = (hour: string, minute: string, second = "00") => Number(hour) <= 23 && Number(minute) <= 59 && Number(second) <= 59;

function strictZone(zone: string | undefined): string | null {
  if (zone === undefined || zone === "Z" || zone === "z") return "Z";
  const hours = zone.slice(1, 3);
  const minutes = zone.slice(-2);
  return inClock(hours, minutes) ? `${zone[0]}${hours}:${minutes}` : null;
}

const orZero = (ms: number) => (Number.isNaN(ms) ? 0 : ms);

// The text Date.parse is given: "" for what is no Hub time. The real-window
// suite parses these forms in the page's engine.
export function hubIso(value: unknown): string {
  if (typeof value !== "string") return "";
  const parts = HUB_TIME.exec(value.trim());
  if (!parts) return "";
  const [, year, month, day, hour, minute, second, fraction, zone] = parts;
  if (!inCalendar(Number(year), Number(month), Number(day))) return "";
  const date = `${year}-${month}-${day}`;
  if (hour === undefined) return date;
  const offset = strictZone(zone);
  if (!inClock(hour, minute, second) || offset === null) return "";
  const seconds = second === undefined ? "" : `:${second}`;
  const millis = fraction === undefined ? "" : `.${fraction.slice(0, 3).padEnd(3, "0")}`;
  return `${date}T${hour}:${minute}${seconds}${millis}${offset}`;
}

export function hubMs(value: unknown): number {
  return orZero(Date.parse(hubIso(value)));
}

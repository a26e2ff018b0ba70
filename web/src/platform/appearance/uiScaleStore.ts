import { ListenerSet } from "#/platform/listenerSet";
import { loadUiScaleText, saveUiScaleText } from "./preferences";
import { mergeUiScalePrefs, parseStoredUiScale, resolveUiScale, scaledSpacing, serializeUiScale, type UiScale, type UiScalePrefs } from "./scale";

export const BASE_SPACING = { xs: 4, sm: 8, md: 12, lg: 16, xl: 24 } as const;
export type SpacingKey = keyof typeof BASE_SPACING;
export type UiScalePrefsUpdate = Partial<Record<keyof UiScalePrefs, unknown>>;

const scaleSpacing = (factor: number) =>
  Object.fromEntries(Object.entries(BASE_SPACING).map(([k, v]) => [k, scaledSpacing(v, factor)])) as Record<SpacingKey, number>;

const sameScale = (a: UiScale, b: UiScale) =>
  a.fontMultiplier === b.fontMultiplier &&
  a.denseFontMultiplier === b.denseFontMultiplier &&
  a.densityFactor === b.densityFactor &&
  a.listDense === b.listDense;

// The page's interface scale: the stored steps, the system font scale and the
// layout width resolve to the multipliers every style reads. Listeners of the
// scale hear only of a visible change; preference listeners of every set.
export class UiScaleStore {
  private prefs: UiScalePrefs;
  private osFontScale = 1;
  private wide = false;
  private scale: UiScale;
  // Shared with the styles, replaced in place so holders of the object see the new values.
  readonly spacing: Record<SpacingKey, number>;
  private readonly scaleListeners = new ListenerSet<[UiScale]>();
  private readonly prefsListeners = new ListenerSet<[UiScalePrefs]>();

  constructor(
    stored: UiScalePrefs,
    private readonly save: (prefs: UiScalePrefs) => void,
  ) {
    this.prefs = { ...stored };
    this.scale = resolveUiScale(this.prefs, this.osFontScale, this.wide);
    this.spacing = scaleSpacing(this.scale.densityFactor);
  }

  uiScale = (): UiScale => this.scale;
  uiScalePrefs = (): UiScalePrefs => ({ ...this.prefs });
  layoutWide = (): boolean => this.wide;

  private recompute(): void {
    const next = resolveUiScale(this.prefs, this.osFontScale, this.wide);
    const changed = !sameScale(next, this.scale);
    this.scale = next;
    if (!changed) return;
    Object.assign(this.spacing, scaleSpacing(next.densityFactor));
    this.scaleListeners.notify(next);
  }

  setUiScalePrefs = (update: UiScalePrefsUpdate): void => {
    this.prefs = mergeUiScalePrefs(this.prefs, update);
    this.recompute();
    this.prefsListeners.notify(this.uiScalePrefs());
  };

  persistUiScale = (update: UiScalePrefsUpdate): void => {
    this.setUiScalePrefs(update);
    this.save(this.uiScalePrefs());
  };

  // Only a positive, finite scale means anything; anything else is none (1).
  setOsFontScale = (scale: number): void => {
    this.osFontScale = Number.isFinite(scale) && scale > 0 ? scale : 1;
    this.recompute();
  };

  setUiScaleLayoutWide = (wide: boolean): void => {
    this.wide = wide;
    this.recompute();
  };

  onUiScaleChange = (l: (scale: UiScale) => void): (() => void) => this.scaleListeners.add(l);

  onUiScalePrefsChange = (l: (prefs: UiScalePrefs) => void): (() => void) => this.prefsListeners.add(l);
}

export const saveUiScalePrefs = (prefs: UiScalePrefs) => saveUiScaleText(serializeUiScale(prefs));
export const loadUiScalePrefs = (): UiScalePrefs => parseStoredUiScale(loadUiScaleText());

export const uiScaleStore = new UiScaleStore(loadUiScalePrefs(), saveUiScalePrefs);
export const {
  uiScale,
  setUiScalePrefs,
  persistUiScale,
  setOsFontScale,
  setUiScaleLayoutWide,
  onUiScaleChange,
  onUiScalePrefsChange,
} = uiScaleStore;

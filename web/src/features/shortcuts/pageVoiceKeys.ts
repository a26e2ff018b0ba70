import { t } from "#/i18n/translate";
import { shortcutToast } from "./shortcutToast";
import { VoiceKeys, type VoiceComposer } from "./voiceKeys";
import type { VoicePhase } from "./pushToTalk";
import "./texts";

// This window's push-to-talk keys. A voice shortcut with no composer to take
// it tells the user where voice input lives.
export const pageVoiceKeys = new VoiceKeys(() => shortcutToast.show(t("shortcuts.toast.needComposer")));

export const registerVoiceComposer = (composer: VoiceComposer): (() => void) => pageVoiceKeys.registerComposer(composer);
export const syncVoicePhase = (phase: VoicePhase): void => pageVoiceKeys.sync(phase);

// One recognition of a finished recording with the source the credential
// order picked; every failure becomes the notice text the user sees.
import { ensureHubVoiceCredentials, getHubVoiceSnapshot } from "#/hub/voice/hubVoice";
import { loadVoiceCredentials } from "#/platform/voiceCredentials";
import { t } from "#/i18n/translate";
import { asrErrorMessage, asrErrorText, transcribeWav } from "./asr";
import { chooseRecognitionSource, parseVoiceCredentials, type RecognitionSource, type SpeechCredentials } from "./credentials";

export async function currentRecognitionSource(): Promise<RecognitionSource> {
  const own = parseVoiceCredentials(await loadVoiceCredentials().catch(() => null));
  const snapshot = getHubVoiceSnapshot();
  const asr = snapshot.speech?.asr ?? null;
  let hubCredentials: SpeechCredentials | null = null;
  if (!own && !asr?.available) {
    const c = await ensureHubVoiceCredentials();
    if (c) hubCredentials = { appId: c.appId, accessToken: c.accessToken, endpoint: c.endpoint };
  }
  return chooseRecognitionSource({ own, asrGrant: asr, hubCredentials });
}

export type RecognitionOutcome = { ok: true; text: string } | { ok: false; message: string };

export async function recognizeWav(source: RecognitionSource, wav: Uint8Array, signal?: AbortSignal): Promise<RecognitionOutcome> {
  if (source.kind === "personal" || source.kind === "hubCredentials") {
    try {
      return { ok: true, text: await transcribeWav(source.credentials, wav, { signal }) };
    } catch (e) {
      return { ok: false, message: asrErrorText(e, source.credentials) };
    }
  }
  // The Hub's speech-model route is not built yet: say so plainly rather
  // than blame the network.
  if (source.kind === "hubModel") return { ok: false, message: t("asr.hubFailed") };
  return { ok: false, message: asrErrorMessage("not_configured", "", "api-key") };
}

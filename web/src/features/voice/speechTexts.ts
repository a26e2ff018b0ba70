// The voice texts the shared call and speech tables do not hold.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "call.targetError": ["无法确认通话对象", "Couldn't confirm this agent"],
  "call.voice.sample": ["你好，这是 Ravo 的语音朗读。", "Hello, this is Ravo reading aloud."],
  "voiceSettings.speaker": ["系统朗读音色", "System reading voice"],
});

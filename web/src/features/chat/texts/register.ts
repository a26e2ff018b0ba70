import { registerTranslations } from "#/i18n/translate";
import { callTranslations } from "./call";
import { chatTranslations } from "./chat";
import { chatOnlyMeTranslations } from "./chatOnlyMe";
import { speechTranslations } from "./speech";

// Imported by the page's entry for its effect: chat keys are also shown outside the chat screen's
// own chunk (tray, notifications, the agents list), and there they must never show their names.
export const CHAT_TEXT_TABLES = [chatTranslations, chatOnlyMeTranslations, callTranslations, speechTranslations] as const;

for (const entries of CHAT_TEXT_TABLES) registerTranslations(entries);

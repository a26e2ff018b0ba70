import { registerTranslations } from "#/i18n/translate";

// The voice settings page's own texts.
registerTranslations({
  "voiceSettings.personalTitle": ["个人语音识别", "Personal speech recognition"],
  "voiceSettings.configured": ["已配置 ✓ {tail}", "Configured ✓ {tail}"],
  "voiceSettings.unconfigured": ["未配置", "Not configured"],
  "voiceSettings.keychain": ["凭据保存在系统钥匙串中，保存后不再显示。填写个人 Key 后优先于服务器统一语音。", "Credentials are kept in the system keychain and never shown again. A personal key takes priority over the Hub's voice service."],
  "voiceSettings.noStore": ["当前平台没有安全存储,不支持语音输入", "This platform has no secure storage, so voice input is not supported"],
  "voiceSettings.modeKey": ["API Key（新版控制台）", "API key (new console)"],
  "voiceSettings.modeApp": ["App ID + Access Token（旧版控制台）", "App ID + Access Token (old console)"],
  "voiceSettings.keepSecret": ["留空则保留已保存的值", "Leave empty to keep the saved value"],
  "voiceSettings.endpoint": ["识别接口地址（可选）", "Recognition endpoint (optional)"],
  "voiceSettings.endpointDefault": ["默认：录音文件识别·极速版", "Default: flash recognition"],
  "voiceSettings.save": ["保存", "Save"],
  "voiceSettings.clear": ["清除", "Clear"],
  "voiceSettings.saved": ["已保存", "Saved"],
  "voiceSettings.cleared": ["已清除", "Cleared"],
  "voiceSettings.micTitle": ["麦克风", "Microphone"],
  "voiceSettings.testTitle": ["测试语音识别", "Test speech recognition"],
  "voiceSettings.testRun": ["录 3 秒并识别", "Record 3 s and transcribe"],
  "voiceSettings.testRecording": ["正在录音…", "Recording…"],
});

import { registerTranslations } from "#/i18n/translate";

// Call texts the call panel alone uses.
registerTranslations({
  "call.checking": ["正在检查通话条件…", "Checking call setup…"],
  "call.unsupported": ["当前环境不支持通话", "Calls are not supported here"],
  "call.ready": ["可以开始通话", "Ready to call"],
  "call.inUse": ["另一窗口正在通话", "A call is active in another window"],
  "call.live": ["通话中", "In call"],
  "call.pending": ["待发送的指令", "Instruction to send"],
  "call.task": ["当前任务", "Current task"],
  "call.discarded": ["已丢弃，未发送。", "Discarded. Nothing sent."],
  "call.delivery.submitted": ["已提交，等待接手", "Submitted, waiting for pickup"],
  "call.delivery.queued": ["已排队", "Queued"],
  "call.delivery.working": ["执行中", "Working"],
  "call.delivery.reply": ["回复已收到", "Reply received"],
  "call.delivery.ended": ["任务已结束", "Task ended"],
  "call.outcome.reply": ["已挂断，回复已收到", "Hung up. Reply received"],
  "call.outcome.ended": ["已挂断，任务已结束", "Hung up. Task ended"],
  "call.outcome.working": ["已挂断，任务仍在进行", "Hung up. Task still running"],
  "call.outcome.queued": ["已挂断，任务已排队", "Hung up. Task queued"],
  "call.outcome.submitted": ["已挂断，任务已提交，等待接手", "Hung up. Task submitted, waiting for pickup"],
  "call.outcome.unverified": ["已挂断，未能确认送达，请在聊天中查看", "Hung up. Delivery unconfirmed; check the chat"],
  "call.input.listening": ["正在听", "Listening"],
  "call.input.capturing": ["正在说话", "Hearing you"],
  "call.input.recognizing": ["正在识别", "Recognising"],
  "call.input.sending": ["正在发送", "Sending"],
  "call.stageTitle": ["与 {name} 语音通话", "Voice call with {name}"],
});

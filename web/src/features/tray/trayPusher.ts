import { sameTrayModel, type TrayModel } from "./trayModel";

// Sends tray models one after another, skipping one equal to the last that
// the shell accepted; a resync sends it anyway. A failed send records
// nothing, so the next equal model still goes out.
export class TrayPusher {
  private chain: Promise<void> = Promise.resolve();
  private lastSent: TrayModel | null = null;
  private stopped = false;

  constructor(private readonly send: (model: TrayModel) => Promise<unknown>) {}

  push(model: TrayModel, resync = false): Promise<void> {
    const next = this.chain.then(async () => {
      if (this.stopped) return;
      if (!resync && this.lastSent && sameTrayModel(this.lastSent, model)) return;
      await this.send(model);
      this.lastSent = model;
    });
    this.chain = next.catch(() => {});
    return next;
  }

  stop(): void {
    this.stopped = true;
  }
}

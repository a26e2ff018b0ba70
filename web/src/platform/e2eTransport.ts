import { desktopShell } from "./bridge/shell";

// The e2e server's event stream for this page: each frame is handed to the
// shell object as the desktop host hands it ("name", payload JSON text).
// Resolves once the server said ": ready", so a listen made afterwards
// cannot miss an event.
export async function openE2eEventStream(scope: Window = window): Promise<void> {
  const shell = desktopShell(scope) as (ReturnType<typeof desktopShell> & { deliver(n: string, p: string): boolean }) | null;
  if (!shell) return;
  const response = await fetch(`${scope.location.origin}/__test/events`, { headers: { "X-Ravo-Token": shell.token } });
  if (!response.ok || !response.body) throw new Error(`event stream refused: HTTP ${response.status}`);
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let rest = "";
  let ready!: () => void;
  const isReady = new Promise<void>((r) => (ready = r));
  void (async () => {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      rest += value;
      const blocks = rest.split("\n\n");
      rest = blocks.pop() ?? "";
      for (const block of blocks) {
        if (block.startsWith(": ready")) ready();
        for (const line of block.split("\n")) {
          if (!line.startsWith("data: ")) continue;
          const frame = JSON.parse(line.slice(6)) as { n: string; p: string };
          shell.deliver(frame.n, frame.p);
        }
      }
    }
  })();
  await isReady;
}

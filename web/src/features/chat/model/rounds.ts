// Load rounds of one conversation run one at a time. A poll tick that finds
// a round running is dropped (the next tick comes soon), except the poll's
// first call, which waits; a reply signal queues at most one round behind the
// running one, because one reload after it sees every reply so far.

export type Round = () => Promise<void>;

export function createChatRounds() {
  let running: Promise<void> | null = null;
  let queuedReply: Promise<void> | null = null;
  let firstTick = true;

  const start = (round: Round): Promise<void> => {
    const p = (async () => {
      try {
        await round();
      } catch {
        // A round reports its own failures; the queue goes on.
      }
    })();
    running = p;
    void p.then(() => {
      if (running === p) running = null;
    });
    return p;
  };

  async function run(round: Round): Promise<void> {
    while (running) await running;
    await start(round);
  }

  return {
    run,
    tick(round: Round): Promise<void> {
      const first = firstTick;
      firstTick = false;
      if (running && !first) return Promise.resolve();
      return run(round);
    },
    reply(round: Round): Promise<void> {
      if (!running) return run(round);
      if (queuedReply) return queuedReply;
      // Once the queued round starts, the next signal may queue another.
      const q = run(async () => {
        queuedReply = null;
        await round();
      });
      queuedReply = q;
      return q;
    },
    isRunning: () => running !== null,
  };
}

export type ChatRounds = ReturnType<typeof createChatRounds>;

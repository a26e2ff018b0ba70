// Work on a machine's supervisor goes one item at a time: it serves its own
// store and those of its nodes, and parallel reads and puts on it would race
// on the same revisions. Different machines run side by side.

// Runs `work` over the items, one machine's items in order and the machines
// in parallel; the answers come back in the items' order.
export async function runGroupedByMachine<T, R>(items: readonly T[], machineOf: (item: T) => string, work: (item: T) => Promise<R>): Promise<R[]> {
  const groups = new Map<string, number[]>();
  items.forEach((item, i) => {
    const machine = machineOf(item);
    groups.set(machine, [...(groups.get(machine) ?? []), i]);
  });
  const out = new Array<R>(items.length);
  await Promise.all(
    [...groups.values()].map(async (indexes) => {
      for (const i of indexes) out[i] = await work(items[i]);
    }),
  );
  return out;
}

// The machine a target is reached through: a machine itself, a node's
// supervisor, or a node without one on its own.
export const machineKey = (kind: "node" | "daemon", id: string, daemonId?: string): string =>
  kind === "daemon" ? `daemon:${id}` : daemonId ? `daemon:${daemonId}` : `node:${id}`;

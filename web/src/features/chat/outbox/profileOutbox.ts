import { bindOutbox, type OutboxBinding } from "./binding";

// The page's outbox is bound to one profile at a time; screens of that
// profile share the binding (and its load of the file).
let bound: { profileId: string; binding: Promise<OutboxBinding> } | null = null;

export function outboxBindingFor(profileId: string): Promise<OutboxBinding> {
  if (bound?.profileId === profileId) return bound.binding;
  void bound?.binding.then((b) => b.unbind());
  const binding = bindOutbox({ profileId });
  bound = { profileId, binding };
  return binding;
}

// The page plays one sound at a time: a file card, a reply read aloud, a
// call's voice or a voice preview. Whoever starts playing claims the
// player, and the one holding it before is told to stop.

type Holder = { id: string; stop: () => void };

let holder: Holder | null = null;

export interface AudioClaim {
  release(): void;
  readonly held: () => boolean;
}

export function claimAudioPlayer(id: string, stop: () => void): AudioClaim {
  const previous = holder;
  const mine: Holder = { id, stop };
  holder = mine;
  if (previous && previous !== mine) {
    try {
      previous.stop();
    } catch {
      // A holder that fails to stop must not keep the next one from playing.
    }
  }
  return {
    release: () => {
      if (holder === mine) holder = null;
    },
    held: () => holder === mine,
  };
}

// Recording stops every sound first.
export function stopAllAudio(): void {
  const previous = holder;
  holder = null;
  previous?.stop();
}

export const audioPlayerHolder = () => holder?.id ?? null;

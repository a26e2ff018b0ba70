import { useEffect, useState } from "react";

// An object address for a picked file while the component shows it,
// released when the file changes or the component goes.
export function useObjectUrl(file: Blob | null): string | null {
  const [shown, setShown] = useState<{ file: Blob; url: string } | null>(null);
  useEffect(() => {
    if (!file) return;
    const url = URL.createObjectURL(file);
    let alive = true;
    void Promise.resolve().then(() => alive && setShown({ file, url }));
    return () => {
      alive = false;
      URL.revokeObjectURL(url);
    };
  }, [file]);
  return shown && shown.file === file ? shown.url : null;
}

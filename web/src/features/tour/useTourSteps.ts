// The tour's step list and the lit rectangle, recomputed once per frame
// after the page's content, size or scroll changed.
import { useEffect, useState } from "react";
import { targetRect, isTargetPresent } from "./presence";
import { tourPlan, type PlannedStep, type Rect } from "./tourPlan";

export interface TourLayout {
  steps: PlannedStep[];
  rects: Array<Rect | null>;
  view: { width: number; height: number };
}

const sameRect = (a: Rect | null, b: Rect | null) =>
  a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

function same(a: TourLayout, b: TourLayout): boolean {
  return (
    a.view.width === b.view.width &&
    a.view.height === b.view.height &&
    a.steps.length === b.steps.length &&
    a.steps.every((s, i) => s.key === b.steps[i].key && s.target === b.steps[i].target && sameRect(a.rects[i], b.rects[i]))
  );
}

function measure(page: string, hubAccount: boolean): TourLayout {
  const steps = tourPlan({ page, isPresent: isTargetPresent, hubAccount });
  return { steps, rects: steps.map((s) => targetRect(s.target)), view: { width: window.innerWidth, height: window.innerHeight } };
}

export function useTourSteps(open: boolean, page: string, hubAccount: boolean): TourLayout | null {
  const [layout, setLayout] = useState<TourLayout | null>(null);
  useEffect(() => {
    if (!open) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const next = measure(page, hubAccount);
      setLayout((prev) => (prev && same(prev, next) ? prev : next));
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    update();
    const observer = new MutationObserver(schedule);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    window.addEventListener("resize", schedule);
    window.addEventListener("scroll", schedule, true);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", schedule);
      window.removeEventListener("scroll", schedule, true);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [open, page, hubAccount]);
  return open ? layout : null;
}

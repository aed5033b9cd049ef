export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface View {
  width: number;
  height: number;
  gap: number;
}

/** Where a tip goes: centred below its anchor, above it when there is no room below, and
    always inside the view. */
export function tipPosition(anchor: Box, tip: Box, view: View): { left: number; top: number } {
  const margin = view.gap;
  const centred = anchor.left + anchor.width / 2 - tip.width / 2;
  const left = Math.max(margin, Math.min(centred, view.width - margin - tip.width));
  const below = anchor.top + anchor.height + view.gap;
  const above = anchor.top - view.gap - tip.height;
  const top = below + tip.height <= view.height - margin || above < margin ? below : above;
  return { left: Math.round(left), top: Math.round(Math.max(margin, Math.min(top, view.height - margin - tip.height))) };
}

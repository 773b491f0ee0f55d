import { memo, useEffect, useRef, useState } from 'react';
import { useViewportStore, type ViewportStore } from '@xyflow/react';
import { channelTag } from './channel';
import { stripColumns, stripPixels } from './stripPixels';

/** The canvas zoom, rounded up to eighths so that zooming redraws strips only now and then. */
const zoomStep = (s: ViewportStore) => Math.ceil(s.transform[2] * 8) / 8;

/**
 * One DMX frame as a row of grey pixels (value v is grey v), one per device pixel the strip shows (at
 * most 512), each the highest of its channels, stretched without smoothing; black without a frame.
 * Hovering shows the channel and value under the pointer.
 */
export const DmxStrip = memo(function DmxStrip({ frame, height }: { frame: Uint8Array | undefined; height: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hover, setHover] = useState<number | null>(null);
  const [width, setWidth] = useState(0);
  const zoom = useViewportStore(zoomStep);
  const columns = stripColumns(width * zoom * (globalThis.devicePixelRatio || 1));

  useEffect(() => {
    const el = canvas.current?.parentElement;
    if (!el) return;
    setWidth(el.clientWidth);
    const watcher = new ResizeObserver(() => setWidth(el.clientWidth));
    watcher.observe(el);
    return () => watcher.disconnect();
  }, []);

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    if (el.width !== columns) el.width = columns;
    const image = ctx.createImageData(columns, 1);
    stripPixels(frame, columns, image.data);
    ctx.putImageData(image, 0, 0);
  }, [frame, columns]);

  return (
    <div
      className="dmx-strip nodrag"
      style={{ height }}
      onMouseMove={(e) => {
        const box = e.currentTarget.getBoundingClientRect();
        setHover(box.width > 0 ? (e.clientX - box.left) / box.width : 0);
      }}
      onMouseLeave={() => setHover(null)}
    >
      <canvas ref={canvas} width={columns} height={1} />
      {hover !== null && (
        <>
          <div className="dmx-cursor" style={{ left: `${Math.min(1, Math.max(0, hover)) * 100}%` }} />
          <div className="dmx-tag" style={{ left: `${Math.min(1, Math.max(0, hover)) * 100}%` }}>
            {channelTag(frame, hover)}
          </div>
        </>
      )}
    </div>
  );
});

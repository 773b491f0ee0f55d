import { memo, useEffect, useRef, useState } from 'react';
import { channelTag } from './channel';

/**
 * One DMX frame as a row of 512 grey pixels (value v is grey v), stretched without smoothing; black
 * without a frame. Hovering shows the channel and value under the pointer.
 */
export const DmxStrip = memo(function DmxStrip({ frame, height }: { frame: Uint8Array | undefined; height: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hover, setHover] = useState<number | null>(null);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    const image = ctx.createImageData(512, 1);
    const px = image.data;
    for (let i = 0; i < 512; i++) {
      const v = frame?.[i] ?? 0;
      const o = i * 4;
      px[o] = v;
      px[o + 1] = v;
      px[o + 2] = v;
      px[o + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
  }, [frame]);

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
      <canvas ref={canvas} width={512} height={1} />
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

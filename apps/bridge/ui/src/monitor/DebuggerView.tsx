// The DMX debugger (the page at #debugger, shown in its own window): all 32 universes of the
// engine's DMX dump of one source ("bridge:dmx"). Events only store the block; drawing happens at the next display refresh,
// once, and only when a block arrived or what is shown changed.
//
// Where the window paints in software (no graphics processor), WebKit repaints one box around
// everything that changed since its last painting. The status line sits at the window's foot, far
// below the grid: changing with the grid, it more than doubled the pixels painted for each block.
// So the texts that follow the stream (the status line with the count of present universes, the rate
// and the total) change in a display refresh of their own, the first one after the grid's, and only
// when their text differs.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useBackend } from '../app/storeContext';
import type { DmxPayload, StatsPayload, UniverseStatus } from '../backend/events';
import { BLOCK_BYTES, CHANNELS, UNIVERSES, chooseUniverse, decodeInto, presenceOf, sameListRows, samePresence, two } from './dmxBlock';
import { detailGrid, paintOverview, TILE_H, TILE_W, type DetailGrid } from './paint';
import { keptChoice, sourceChoices, type SourceChoice } from './sources';
import type { Colouring } from './ramp';
import './monitor.css';

type Mode = 'detail' | 'overview';

const NUMBERS = Array.from({ length: UNIVERSES }, (_, u) => u);
const MODES: [Mode, string][] = [
  ['detail', 'Detail'],
  ['overview', 'Overview'],
];
const COLOURINGS: [Colouring, string][] = [
  ['mono', 'Mono'],
  ['value', 'Value'],
];

function Toggle<T extends string>({ options, value, onChange }: { options: [T, string][]; value: T; onChange: (v: T) => void }) {
  return (
    <span className="toggle">
      {options.map(([key, label]) => (
        <button key={key} className={value === key ? 'on' : ''} onClick={() => onChange(key)}>
          {label}
        </button>
      ))}
    </span>
  );
}

export function DebuggerView() {
  const shell = useBackend();
  const [mode, setMode] = useState<Mode>('detail');
  const [colouring, setColouring] = useState<Colouring>('mono');
  const [selected, setSelected] = useState(0);
  const [present, setPresent] = useState<boolean[]>(() => presenceOf([]));
  /** The universe list as its rows show it: replaced only when a row would change. */
  const [universes, setUniverses] = useState<UniverseStatus[]>([]);
  const [running, setRunning] = useState(false);
  const [sources, setSources] = useState<SourceChoice[]>([]);
  /** The source picked in the toolbar; null shows the graph's first source. */
  const [chosen, setChosen] = useState<number | null>(null);

  // what the drawing reads, outside React: the latest block and the counters
  const live = useRef({
    block: new Uint8Array(BLOCK_BYTES),
    fresh: false,
    perSecond: 0,
    fps: 0,
    total: 0,
    present: presenceOf([]),
    universes: [] as UniverseStatus[],
    textsDue: false,
  });
  const shown = useRef({ mode, colouring, selected });
  const grid = useRef<DetailGrid | null>(null);
  const canvases = useRef<(HTMLCanvasElement | null)[]>([]);
  const totalText = useRef<HTMLSpanElement>(null);
  const fpsText = useRef<HTMLSpanElement>(null);
  const statusText = useRef<HTMLSpanElement>(null);
  const presentText = useRef<HTMLSpanElement>(null);
  const hoverTag = useRef<HTMLDivElement>(null);
  const hovered = useRef<number | null>(null);
  const frame = useRef<number | null>(null);

  const draw = useCallback(() => {
    frame.current = null;
    const data = live.current;
    const { mode, colouring, selected } = shown.current;
    if (data.fresh) {
      data.fresh = false;
      if (mode === 'detail') {
        grid.current?.paint(data.block, selected, colouring);
        const ch = hovered.current;
        if (ch !== null && hoverTag.current) hoverTag.current.textContent = `Ch ${ch + 1}: ${data.block[selected * CHANNELS + ch]}`;
      } else {
        paintOverview(data.block, canvases.current, colouring);
      }
      if (data.textsDue) frame.current = requestAnimationFrame(draw);
      return;
    }
    if (!data.textsDue) return;
    data.textsDue = false;
    const row = data.universes.find((u) => u.universe === selected);
    const status = mode === 'detail' && row ? `U${two(selected)} → U${two(row.artnet_target)} · ${row.active} active · peak ${row.level}` : '';
    setText(statusText.current, status);
    setText(presentText.current, `${data.present.filter(Boolean).length}/32 present`);
    setText(fpsText.current, `${data.fps} fps`);
    setText(totalText.current, `${data.total.toLocaleString()} frames`);
  }, []);

  /** Asks for a drawing at the next display refresh; several requests before it make one drawing. */
  const due = useCallback(() => {
    live.current.fresh = true;
    frame.current ??= requestAnimationFrame(draw);
  }, [draw]);
  /** Asks for the texts to be brought up to date in a display refresh without a drawing. */
  const textsDue = useCallback(() => {
    live.current.textsDue = true;
    frame.current ??= requestAnimationFrame(draw);
  }, [draw]);

  // What is shown changed: everything is repainted at the next refresh.
  useLayoutEffect(() => {
    shown.current = { mode, colouring, selected };
    grid.current?.reset();
    due();
    textsDue();
  }, [mode, colouring, selected, due, textsDue]);

  useEffect(() => setSelected((s) => chooseUniverse(s, present)), [present]);

  useEffect(() => {
    const data = live.current;
    const offs: (() => void)[] = [];
    if (shell.desktop) {
      offs.push(
        shell.listen('bridge:dmx', (p: DmxPayload) => {
          try {
            decodeInto(data.block, p.data);
          } catch {
            return; // a block that is not base64 is skipped; the last good one stays shown
          }
          data.perSecond += 1;
          data.total += 1;
          const flags = presenceOf(p.present);
          if (!samePresence(flags, data.present)) {
            data.present = flags;
            setPresent(flags);
            textsDue();
          }
          due();
        }),
        shell.listen('bridge:universes', (list: UniverseStatus[]) => {
          if (!Array.isArray(list)) return;
          // the peak level changes with nearly every list; the rows do not show it
          if (!sameListRows(list, data.universes)) setUniverses(list);
          data.universes = list;
          textsDue();
        }),
        shell.listen('bridge:stats', (stats: StatsPayload) => setRunning(stats?.running === true)),
        shell.listen('graph:changed', (graph: unknown) => setSources(sourceChoices(graph))),
      );
      shell
        .getRoutingGraph()
        .then((graph) => setSources(sourceChoices(graph)))
        .catch(() => {});
    }
    // The counters change text, and so layout, once a second rather than with every drawing.
    const second = setInterval(() => {
      data.fps = data.perSecond;
      data.perSecond = 0;
      textsDue();
    }, 1000);
    let closed = false;
    const close = () => {
      if (closed) return;
      closed = true;
      offs.forEach((off) => off());
      clearInterval(second);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      if (shell.desktop) shell.setDmxSubscribe(false).catch(() => {});
    };
    // the window may close without React unmounting the view
    window.addEventListener('pagehide', close);
    return () => {
      window.removeEventListener('pagehide', close);
      close();
    };
  }, [shell, due, textsDue]);

  // A removed source gives way to the first one, in the picker as in the engine.
  useEffect(() => setChosen((c) => keptChoice(sources, c)), [sources]);

  // Subscribing again with the choice replaces the previous subscription; the page's end unsubscribes.
  useEffect(() => {
    if (shell.desktop) shell.setDmxSubscribe(true, chosen).catch(() => {});
  }, [shell, chosen]);

  const hideHover = useCallback(() => {
    hovered.current = null;
    if (hoverTag.current) hoverTag.current.hidden = true;
  }, []);
  const showHover = useCallback(
    (e: React.MouseEvent<HTMLCanvasElement>) => {
      const g = grid.current;
      const tag = hoverTag.current;
      const bounds = e.currentTarget.getBoundingClientRect();
      const ch = g?.channelAt(e.clientX - bounds.left, e.clientY - bounds.top) ?? null;
      if (!g || !tag || ch === null) return hideHover();
      if (ch === hovered.current && !tag.hidden) return;
      hovered.current = ch;
      tag.textContent = `Ch ${ch + 1}: ${live.current.block[shown.current.selected * CHANNELS + ch]}`;
      const box = g.cellBox(ch);
      tag.style.left = `${box.x + box.w / 2}px`;
      // above the cell, or below it on the first row where there is no room
      const below = box.y < 24;
      tag.style.top = `${below ? box.y + box.h + 4 : box.y - 4}px`;
      tag.style.transform = below ? 'translate(-50%, 0)' : 'translate(-50%, -100%)';
      tag.hidden = false;
    },
    [hideHover],
  );
  /** The grid's canvas came (detail mode): a new grid, laid out over the width there is. */
  const gridMounted = useCallback(
    (el: HTMLCanvasElement | null) => {
      if (!el) return;
      const g = detailGrid(el);
      grid.current = g;
      const fit = () => {
        g.resize(el.parentElement?.clientWidth ?? 900);
        due();
      };
      fit();
      const watcher = new ResizeObserver(fit);
      if (el.parentElement) watcher.observe(el.parentElement);
      return () => {
        watcher.disconnect();
        if (grid.current === g) grid.current = null;
      };
    },
    [due],
  );
  /** A tile opens its universe's detail; an absent universe has nothing to show. */
  const pick = useCallback((u: number) => {
    if (!live.current.present[u]) return;
    setSelected(u);
    setMode('detail');
  }, []);

  const byNumber = useMemo(() => new Map(universes.map((u) => [u.universe, u])), [universes]);
  const presentCount = present.filter(Boolean).length;
  // DMX is live while the engine runs and receives some universe, not merely while blocks arrive
  const receiving = running && presentCount > 0;

  return (
    <div className="debugger">
      <header className="dbg-toolbar">
        <span className="dbg-title">Output</span>
        {sources.length > 0 && (
          <select
            className="dbg-source"
            aria-label="source"
            value={String(chosen ?? sources[0]?.id)}
            onChange={(e) => setChosen(Number(e.target.value))}
          >
            {sources.map((src) => (
              <option key={src.id} value={String(src.id)}>
                {src.label}
              </option>
            ))}
          </select>
        )}
        <Toggle options={MODES} value={mode} onChange={setMode} />
        <Toggle options={COLOURINGS} value={colouring} onChange={setColouring} />
        <span className="ok dbg-fps" ref={fpsText}>
          0 fps
        </span>
        <span className="dim" ref={totalText}>
          0 frames
        </span>
        {mode === 'detail' && <span className="accent dbg-selected">U{two(selected)}</span>}
        <span className={receiving ? 'badge live' : 'badge'} title={receiving ? 'receiving DMX' : running ? 'no DMX received' : 'engine stopped'}>
          LIVE
        </span>
      </header>
      <div className="dbg-body">
        <nav className="dbg-list">
          <div className="dbg-list-head">Universes</div>
          {NUMBERS.map((u) => {
            const on = present[u] === true;
            const row = byNumber.get(u);
            return (
              <button
                key={u}
                className={`dbg-row${on ? '' : ' absent'}${u === selected ? ' selected' : ''}`}
                data-universe={u}
                onClick={() => on && setSelected(u)}
                aria-disabled={!on}
              >
                <span className={on ? 'dot on' : 'dot'} />
                <span className="num">{two(u)}</span>
                <span className="target">{on && row ? `→ U${two(row.artnet_target)}` : '—'}</span>
                {on && row && row.active > 0 && <span className="count">{row.active}</span>}
                {on && row && row.artnet_target !== u && (
                  <span className="remap" title="sent on another universe">
                    ◆
                  </span>
                )}
              </button>
            );
          })}
        </nav>
        <main className="dbg-main">
          {mode === 'detail' ? (
            <div className="dbg-grid">
              <canvas ref={gridMounted} aria-label={`DMX channels of U${two(selected)}`} onMouseMove={showHover} onMouseLeave={hideHover} />
              <div className="dbg-tag" ref={hoverTag} hidden />
            </div>
          ) : (
            <Tiles canvases={canvases} present={present} onPick={pick} />
          )}
        </main>
      </div>
      <footer className="dbg-status">
        <span ref={presentText}>0/32 present</span>
        <span ref={statusText} hidden />
      </footer>
    </div>
  );
}

/** A text the page shows, changed only when it differs: any change is a layout and a repaint. */
function setText(el: HTMLElement | null, text: string) {
  if (!el || el.textContent === text) return;
  el.textContent = text;
  el.hidden = text === '';
}

const Tiles = memo(function Tiles(props: {
  canvases: RefObject<(HTMLCanvasElement | null)[]>;
  present: readonly boolean[];
  onPick: (u: number) => void;
}) {
  return (
    <div className="dbg-tiles">
      {NUMBERS.map((u) => (
        <button
          key={u}
          className={`dbg-tile${props.present[u] ? '' : ' absent'}`}
          data-universe={u}
          aria-disabled={!props.present[u]}
          onClick={() => props.onPick(u)}
        >
          <span className="dbg-tile-head">
            <span className={props.present[u] ? 'dot on' : 'dot'} />U{two(u)}
          </span>
          <canvas width={TILE_W} height={TILE_H} ref={(el) => void (props.canvases.current[u] = el)} />
        </button>
      ))}
    </div>
  );
});

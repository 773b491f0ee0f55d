import './controls.css';
import { useRef } from 'react';
import { usePopup } from './usePopup';

export interface MenuOption<T extends string> {
  value: T;
  label: string;
}

/** A button showing the current option (or the raw value) with a list of options under it. */
export function Menu<T extends string>({ value, options, onChange, label }: {
  value: string;
  options: readonly MenuOption<T>[];
  onChange: (value: T) => void;
  label: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  const [open, setOpen] = usePopup(root);
  const current = options.find((o) => o.value === value);
  return (
    <div className="menu nodrag" ref={root}>
      <button type="button" className="menu-button" aria-label={label} aria-haspopup="listbox" onClick={() => setOpen(!open)}>
        {current?.label ?? value} <span className="dim">▾</span>
      </button>
      {open && (
        <ul className="popup-list" role="listbox" aria-label={label}>
          {options.map((o) => (
            <li key={o.value}>
              <button
                type="button"
                role="option"
                aria-selected={o.value === value}
                className={o.value === value ? 'current' : ''}
                onClick={() => {
                  setOpen(false);
                  onChange(o.value);
                }}
              >
                {o.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

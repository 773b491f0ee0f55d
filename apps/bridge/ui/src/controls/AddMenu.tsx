import './controls.css';
import { useRef } from 'react';
import { usePopup } from './usePopup';

export interface AddOption {
  key: string;
  label: string;
  disabled?: boolean;
  pick: () => void;
}

/** A small button opening a list of things to add; an empty list says so. */
export function AddMenu({ options, title, label = '+', emptyText = 'none available', className }: {
  options: readonly AddOption[];
  title: string;
  label?: string;
  emptyText?: string;
  className?: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  const [open, setOpen] = usePopup(root);
  return (
    <div className="menu add-menu nodrag" ref={root}>
      <button type="button" className={`add-button ${className ?? ''}`} title={title} aria-label={title} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <ul className="popup-list" role="menu" aria-label={title}>
          {options.length === 0 && <li className="empty">{emptyText}</li>}
          {options.map((o) => (
            <li key={o.key}>
              <button
                type="button"
                role="menuitem"
                disabled={o.disabled}
                onClick={() => {
                  setOpen(false);
                  o.pick();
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

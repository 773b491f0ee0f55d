import './controls.css';
export type SwitchSize = 'small' | 'medium' | 'large';

export function Switch({ on, onChange, size = 'medium', title, label }: {
  on: boolean;
  onChange: (on: boolean) => void;
  size?: SwitchSize;
  title?: string;
  label?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label ?? title}
      title={title}
      className={`switch switch-${size} nodrag${on ? ' on' : ''}`}
      onClick={(e) => {
        e.stopPropagation();
        onChange(!on);
      }}
    >
      <span className="switch-knob" />
    </button>
  );
}

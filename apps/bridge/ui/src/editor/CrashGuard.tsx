import { Component, type ReactNode } from 'react';

/** Keeps a failing view from taking the whole screen down: shows the error with a way to retry. */
export class CrashGuard extends Component<{ children: ReactNode }, { error: Error | null }> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown) {
    console.error('[Plivon] view render error:', error);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="crash-guard" role="alert">
        ⚠ This view crashed:
        <br />
        <span className="crash-message">{error.message}</span>
        <button type="button" className="tool-button" onClick={() => this.setState({ error: null })}>
          retry
        </button>
      </div>
    );
  }
}

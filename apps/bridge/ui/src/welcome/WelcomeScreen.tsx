// The welcome screen (placeholder until the welcome screen exists).
export function WelcomeScreen() {
  return <div className="welcome" />;
}

import { defineConfig } from 'vitest/config';

// The debugger's speed measured in Chromium against the built page (run `npm run build` first).
// It reports figures; it asserts no timing.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/monitor.bench.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});

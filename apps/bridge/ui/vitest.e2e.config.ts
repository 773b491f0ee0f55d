import { defineConfig } from 'vitest/config';

// Browser tests against the built page (run `npm run build` first). One file at a time: each starts
// its own Chromium, and the machines that run them have two cores.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});

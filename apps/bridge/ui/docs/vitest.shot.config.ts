import { defineConfig } from 'vitest/config';

// Takes the README's editor screenshot from the built page (run `npm run build` first).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['docs/editorShot.run.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});

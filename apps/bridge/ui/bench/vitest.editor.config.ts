import { defineConfig } from 'vitest/config';

// The editor benchmark: a script that reports figures, run through Vitest only to reuse the
// browser-test harness. It asserts nothing about speed.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/editor.run.ts', 'bench/typing.run.ts', 'bench/firstRender.run.ts'],
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});

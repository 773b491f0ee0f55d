import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The shell serves dist/ from its own URI scheme, so every asset URL must be relative.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: { outDir: 'dist', emptyOutDir: true },
  test: { environment: 'node', include: ['src/**/*.test.ts', 'src/**/*.test.tsx'] },
});

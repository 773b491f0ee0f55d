export * from './state';
export * from './store';
export type { ApplyOptions } from './history';

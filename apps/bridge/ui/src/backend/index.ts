export * from './bridge';
export * from './events';
export * from './backend';

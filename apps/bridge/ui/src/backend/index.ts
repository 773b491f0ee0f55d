export * from './errorText';
export * from './shellChannel';
export * from './events';
export * from './backend';

export * from './common';
export * from './override';
export * from './sources';
export * from './outputs';
export * from './routes';
export * from './view';

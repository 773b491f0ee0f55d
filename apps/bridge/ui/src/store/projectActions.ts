// Store actions around the editor: project files, the update flow and the hidden panel.
// (Placeholder: the welcome and project work fills these in.)

import type { Backend } from '../backend/backend';
import type { KeyValueStorage } from './recents';
import type { AppState, ProjectActions, StoreData } from './state';

export interface ProjectContext {
  get: () => AppState;
  set: (patch: Partial<StoreData>) => void;
  backend: Backend;
  storage: KeyValueStorage | null;
  addRecent: (path: string) => void;
}

export function createProjectActions(ctx: ProjectContext): ProjectActions {
  void ctx;
  const nothing = async () => {};
  return {
    newProject: nothing,
    openProject: nothing,
    openRecent: nothing,
    closeProject: nothing,
    loadProjectText: () => {},
    saveProjectFile: nothing,
    saveProjectAsFile: nothing,
    openSecretPanel: () => {},
    submitPasscode: async () => false,
    closePanel: () => {},
    applyManet: nothing,
    installUpdate: nothing,
    restartForUpdate: nothing,
  };
}

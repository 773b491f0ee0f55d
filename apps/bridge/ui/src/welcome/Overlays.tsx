// What every screen carries on top: the update notice, the hidden panel and the browser's file chooser.

import { FileChooser } from './FileChooser';
import { HiddenPanel } from './HiddenPanel';
import { UpdateNotice } from './UpdateNotice';
import './welcome.css';

export function Overlays() {
  return (
    <>
      <UpdateNotice />
      <HiddenPanel />
      <FileChooser />
    </>
  );
}

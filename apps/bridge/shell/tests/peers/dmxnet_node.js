// An Art-Net node written by others (dmxnet from the npm registry): it answers ArtPoll with an
// ArtPollReply announcing one output port, port-address 0x13 (net 0, sub-net 1, universe 3).
const path = require('path');
const dmxlib = require(path.join(process.argv[2], 'dmxnet'));
const node = new dmxlib.dmxnet({ log: { level: 'error' }, sName: 'dmxnetNode', lName: 'dmxnet peer node' });
node.newReceiver({ net: 0, subnet: 1, universe: 3 });
setTimeout(() => process.exit(0), Number(process.argv[3] || 10) * 1000);

// The whole test program runs in a network namespace of its own. Each test
// starts its master on a port chosen at random, and a client of another
// test program that outlived its own master (the library and the services
// reconnect and log in again with what they hold) could otherwise reach
// this program's master on a reused port. The master slows failed logins
// per client address, and every loopback client shares one, so such a
// stranger's failures would be counted against these tests' logins.
#include <devtest/own_network.h>

DEVTEST_OWN_NETWORK();

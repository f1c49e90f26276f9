#pragma once

// The codes the writers answer; the application turns each into its message.
enum : int {
    kMwErrCannotConnect = -4018,      // no connection to the streaming server
    kMwErrPublishFailed = -4019,      // connected, but the server refused the stream
    kMwErrCannotAuthenticate = -4023, // the server refused the stream and its credentials
    kMwErrPublishTimeout = -4025,     // the server did not answer in time
    kMwErrEncoder = -1302,            // the video encoder could not be opened or failed
    kMwErrDroppedConnection = -1301,  // the server went away while streaming
    kMwErrDiskFull = -1253,
    kMwErrCannotCreateFile = -1001,
    kMwErrFileAccessDenied = -1006,
};

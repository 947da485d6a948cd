package zarn.engine;

import java.io.IOException;
import java.io.OutputStream;

/**
 * The framed console stream that a daemon sends to its client. Each frame starts with one header byte: 1 to 126
 * announce that many bytes of standard output, 128 to 255 announce 256 minus that many bytes of standard error, 127
 * is a heartbeat and 0 is the end frame, followed by the exit code byte.
 *
 * <p>Frames are collected in one large buffer and written in big blocks, so that bulk output costs a copy per frame
 * and a system call per buffer, not per frame. Output reaches the client when a view is flushed or the buffer fills.
 */
public final class FramedOutput {
  private static final int MAX_OUT_PAYLOAD = 126;
  private static final int MAX_ERR_PAYLOAD = 128;
  private static final int BUFFER_SIZE = 1 << 16;

  private final OutputStream sink;
  private final byte[] buffer = new byte[BUFFER_SIZE];
  private int used;
  private boolean ended;

  public FramedOutput(OutputStream sink) {
    this.sink = sink;
  }

  /** Standard output of the client run. */
  public OutputStream out() {
    return new View(false);
  }

  /** Standard error of the client run. */
  public OutputStream err() {
    return new View(true);
  }

  public synchronized void heartbeat() throws IOException {
    ensureOpen();
    if (used == buffer.length) drain();
    buffer[used++] = 127;
    flush();
  }

  /** Sends the end frame with the exit code (0 to 255); nothing may follow it. */
  public synchronized void end(int exitCode) throws IOException {
    if (exitCode < 0 || exitCode > 255) throw new IllegalArgumentException("exit code " + exitCode);
    ensureOpen();
    if (used + 2 > buffer.length) drain();
    buffer[used++] = 0;
    buffer[used++] = (byte) exitCode;
    flush();
    ended = true;
  }

  public synchronized void flush() throws IOException {
    drain();
    sink.flush();
  }

  private synchronized void write(boolean toErr, byte[] bytes, int offset, int length) throws IOException {
    ensureOpen();
    int maxPayload = toErr ? MAX_ERR_PAYLOAD : MAX_OUT_PAYLOAD;
    while (length > 0) {
      int n = Math.min(length, maxPayload);
      if (used + 1 + n > buffer.length) drain();
      // A standard-error header is the negated length as a signed byte: 128 bytes give 0x80, one byte 0xFF.
      buffer[used++] = (byte) (toErr ? -n : n);
      System.arraycopy(bytes, offset, buffer, used, n);
      used += n;
      offset += n;
      length -= n;
    }
  }

  private void drain() throws IOException {
    if (used > 0) {
      sink.write(buffer, 0, used);
      used = 0;
    }
  }

  private void ensureOpen() {
    if (ended) throw new IllegalStateException("The end frame was sent already");
  }

  private final class View extends OutputStream {
    private final boolean toErr;

    View(boolean toErr) {
      this.toErr = toErr;
    }

    @Override
    public void write(int b) throws IOException {
      FramedOutput.this.write(toErr, new byte[] {(byte) b}, 0, 1);
    }

    @Override
    public void write(byte[] bytes, int offset, int length) throws IOException {
      java.util.Objects.checkFromIndexSize(offset, length, bytes.length);
      FramedOutput.this.write(toErr, bytes, offset, length);
    }

    @Override
    public void flush() throws IOException {
      FramedOutput.this.flush();
    }
  }
}

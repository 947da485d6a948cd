package zarn.engine;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.List;
import java.util.Optional;

/** What a run of task words sees: in a daemon a client connection, in the foreground the process itself. */
public interface RunContext {
  OutputStream out();

  OutputStream err();

  /** The client's standard input; the same stream for every task of the run. */
  InputStream in();

  /** The arguments of the run as they arrived, launcher options included. */
  List<String> args();

  /** A variable of the client's environment. */
  Optional<String> env(String name);

  /** A property that the client's user set (forwarded by the launcher). */
  Optional<String> property(String name);

  /** The run folder: the daemon folder, or the foreground run folder. */
  Path runFolder();

  /** Facts about this engine and the run, as "name: value" lines. */
  List<String> info();

  /** Sends one heartbeat frame to the client (daemon mode); a foreground engine has no frames. */
  void heartbeat() throws IOException;

  /** Asks the engine to stop once this run has answered; a foreground engine ends anyway. */
  void requestStop();
}

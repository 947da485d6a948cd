package zarn.engine;

import java.io.InputStream;
import java.io.OutputStream;
import java.util.List;

/** The part of a run context that every engine has alike: the run's streams and its arguments. */
public abstract class StreamsRunContext implements RunContext {
  private final OutputStream out;
  private final OutputStream err;
  private final InputStream in;
  private final List<String> args;

  protected StreamsRunContext(OutputStream out, OutputStream err, InputStream in, List<String> args) {
    this.out = out;
    this.err = err;
    this.in = in;
    this.args = args;
  }

  @Override
  public final OutputStream out() {
    return out;
  }

  @Override
  public final OutputStream err() {
    return err;
  }

  @Override
  public final InputStream in() {
    return in;
  }

  @Override
  public final List<String> args() {
    return args;
  }
}

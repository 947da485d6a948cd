package zarn.engine;

import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The first message of a client connection: whether the launcher has a console, its version and Java home, the
 * build tool's arguments, its environment and the properties its user set. Integers are big-endian 32-bit; a text is
 * its UTF-8 byte count and bytes, or the count -1 for an absent text.
 */
public record ClientInit(
    boolean interactive,
    String clientVersion,
    String clientJavaHome,
    List<String> args,
    Map<String, String> env,
    Map<String, String> userSpecifiedProperties) {

  /** No honest launcher sends a single text or collection anywhere near this; a bigger count is garbage. */
  private static final int MAX_COUNT = 64 << 20;

  public static ClientInit read(DataInputStream in) throws IOException {
    boolean interactive = in.readUnsignedByte() != 0;
    String version = readString(in);
    String javaHome = readString(in);
    int argCount = readCount(in);
    List<String> args = new ArrayList<>(Math.min(argCount, 1024));
    for (int i = 0; i < argCount; i++) args.add(readString(in));
    Map<String, String> env = readMap(in);
    Map<String, String> props = readMap(in);
    return new ClientInit(
        interactive,
        version,
        javaHome,
        Collections.unmodifiableList(args),
        Collections.unmodifiableMap(env),
        Collections.unmodifiableMap(props));
  }

  private static int readCount(DataInputStream in) throws IOException {
    int count = in.readInt();
    if (count < 0 || count > MAX_COUNT) throw new IOException("Malformed initialisation message: count " + count);
    return count;
  }

  private static String readString(DataInputStream in) throws IOException {
    int length = in.readInt();
    if (length == -1) return null;
    if (length < -1 || length > MAX_COUNT) {
      throw new IOException("Malformed initialisation message: text length " + length);
    }
    byte[] bytes = in.readNBytes(length);
    if (bytes.length != length) throw new EOFException("Initialisation message ends inside a text");
    return new String(bytes, StandardCharsets.UTF_8);
  }

  private static Map<String, String> readMap(DataInputStream in) throws IOException {
    int count = readCount(in);
    Map<String, String> map = new HashMap<>();
    for (int i = 0; i < count; i++) {
      String key = readString(in);
      map.put(key, readString(in));
    }
    return map;
  }
}

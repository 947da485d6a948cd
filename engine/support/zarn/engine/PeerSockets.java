package zarn.engine;

import java.io.BufferedReader;
import java.io.IOException;
import java.net.Inet4Address;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.Locale;
import java.util.OptionalInt;

/**
 * Who holds the other end of a loopback connection, as the kernel's socket tables (/proc/net/tcp and tcp6) say.
 *
 * <p>The row looked up is the peer's side of exactly this connection (its local end is our remote end and the other
 * way round): while the peer holds it, no other socket can have that pair of ends, so the answer is about the
 * connection in hand, not about whoever holds a port now. A row that no process holds (inode 0: a socket closed
 * already, or the kernel's short record of one that has ended, which names user 0) answers nothing.
 */
public final class PeerSockets {
  private PeerSockets() {}

  /** The user id that owns the socket at the other end of the connection; empty when no process holds one. */
  public static OptionalInt ownerOfPeer(Socket connection) throws IOException {
    String peerEnd = end(connection.getInetAddress(), connection.getPort());
    String ourEnd = end(connection.getLocalAddress(), connection.getLocalPort());
    String peerEnd6 = end6(connection.getInetAddress(), connection.getPort());
    String ourEnd6 = end6(connection.getLocalAddress(), connection.getLocalPort());
    OptionalInt owner = find(Path.of("/proc/net/tcp"), peerEnd, ourEnd);
    return owner.isPresent() ? owner : find(Path.of("/proc/net/tcp6"), peerEnd6, ourEnd6);
  }

  /** The effective user id of this process (the second number of the "Uid:" line of /proc/self/status). */
  public static int ownUid() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"), StandardCharsets.ISO_8859_1)) {
      if (line.startsWith("Uid:")) return Integer.parseInt(line.substring(4).trim().split("\\s+")[1]);
    }
    throw new IOException("/proc/self/status: no Uid line");
  }

  /**
   * The owner in the table's line with these ends. The kernel writes the table a page per read, walking its socket
   * hash to fill it (milliseconds where the hash is large): the reading stops at the line, which is found as text.
   */
  private static OptionalInt find(Path table, String local, String remote) throws IOException {
    String ends = " " + local + " " + remote + " ";
    try (BufferedReader in = Files.newBufferedReader(table, StandardCharsets.ISO_8859_1)) {
      for (String line; (line = in.readLine()) != null; ) {
        if (!line.contains(ends)) continue;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
        String[] fields = line.trim().split("\\s+");
        if (fields.length < 10) throw new IOException(table + ": unreadable line " + line);
        if (fields[9].equals("0")) return OptionalInt.empty();
        return OptionalInt.of(Integer.parseInt(fields[7]));
      }
    } catch (NoSuchFileException e) {
      // a kernel without IPv6 has no tcp6 table
    }
    return OptionalInt.empty();
  }

  /** An end as /proc/net/tcp writes it: the address as a number in the machine's byte order, then the port. */
  private static String end(InetAddress address, int port) {
    if (!(address instanceof Inet4Address)) return "";
    return words(address.getAddress()) + ":" + String.format(Locale.ROOT, "%04X", port);
  }

  /** The same in /proc/net/tcp6, where an IPv4 peer of a dual-stack socket is ::ffff:a.b.c.d. */
  private static String end6(InetAddress address, int port) {
    byte[] bytes = address.getAddress();
    if (bytes.length == 4) {
      byte[] mapped = new byte[16];
      mapped[10] = (byte) 0xff;
      mapped[11] = (byte) 0xff;
      System.arraycopy(bytes, 0, mapped, 12, 4);
      bytes = mapped;
    }
    return words(bytes) + ":" + String.format(Locale.ROOT, "%04X", port);
  }

  private static String words(byte[] bytes) {
    ByteBuffer buffer = ByteBuffer.wrap(bytes).order(ByteOrder.nativeOrder());
    StringBuilder text = new StringBuilder();
    while (buffer.hasRemaining()) text.append(String.format(Locale.ROOT, "%08X", buffer.getInt()));
    return text.toString();
  }
}
